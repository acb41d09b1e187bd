// unlit_translucent_attenuated: texture 0 faded by the distance from the camera, alpha blended by the pass, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 fog:"constant0"
 write:"color depth"
}
