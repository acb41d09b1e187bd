// lit_offset_map: the surface lit through its normal map, its coordinates offset towards the camera (the surface on unit 0, its normal map on unit 1), colours from constants 0 and 1
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 fog:"constant2"
 write:"color depth"
}
