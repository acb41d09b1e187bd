// lit_shiny_alpha: texture 0 lit, the reflection of texture 1 added by the alpha of texture 0, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color + texture1 * texture0.alpha + specular"
 alpha:"texture0.alpha"
 fog:"constant0"
 write:"color depth"
}
