// lit_translucent_attenuated: texture 0 lit by light 0 and faded by the distance from the camera, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 fog:"constant0"
 write:"color depth"
}
