// lit_transition_normal_map: the transition lit through the normal maps (textures 0, 1, 2, 8 and 9 on units 0 to 4), colours from constants 0 and 1
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 over:"texture1 texture2.alpha"
 fog:"constant2"
 write:"color depth"
}
