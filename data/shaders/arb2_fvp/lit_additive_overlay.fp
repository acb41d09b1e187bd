// lit_additive_overlay: texture 0 lit, texture 1 added unlit, fogged.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color + texture1"
 fog:"constant0"
 write:"color depth"
}
