// lit_const_colored_shiny: texture 0 lit and painted by texture constant 0 where its alpha says, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color * (1 - texture0.alpha + constant0 * texture0.alpha) + specular"
 alpha:"1"
 fog:"constant1"
 write:"color depth"
}
