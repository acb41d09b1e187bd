// unlit_translucent_slider: texture 0 shifted by the offset, alpha blended by the pass, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 fog:"constant0"
 write:"color depth"
}
