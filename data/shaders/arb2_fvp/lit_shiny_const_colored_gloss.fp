// lit_shiny_const_colored_gloss: texture 0 lit and painted by texture constant 0, the reflection of texture 2 added by the alpha of texture 1, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color * (1 - texture0.alpha + constant0 * texture0.alpha) + texture2 * texture1.alpha + specular"
 alpha:"1"
 fog:"constant1"
 write:"color depth"
}
