// lit_translucent: texture 0 lit by light 0, alpha blended by the pass, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 fog:"constant0"
 write:"color depth"
}
