// unlit_translucent: texture 0 modulated by the vertex colour, alpha blended by the pass, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 fog:"constant0"
 write:"color depth"
}
