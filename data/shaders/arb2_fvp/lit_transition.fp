// lit_transition: texture 1 over texture 0 by the transition texture (unit 2), lit
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 over:"texture1 texture2.alpha"
 fog:"constant0"
 write:"color depth"
}
