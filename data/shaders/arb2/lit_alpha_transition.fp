// lit_alpha_transition: texture 1 over texture 0 by the colour's alpha, lit
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 over:"texture1 color.alpha"
 fog:"constant0"
 write:"color depth"
}
