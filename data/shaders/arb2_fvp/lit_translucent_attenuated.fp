// lit_translucent_attenuated: texture 0 lit by light 0 and faded by the attenuation texture on unit 1, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color * texture1"
 fog:"constant0"
 write:"color depth"
}
