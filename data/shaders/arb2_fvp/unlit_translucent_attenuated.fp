// unlit_translucent_attenuated: texture 0 faded by the attenuation texture on unit 1, alpha blended by the pass, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color * texture1"
 fog:"constant0"
 write:"color depth"
}
