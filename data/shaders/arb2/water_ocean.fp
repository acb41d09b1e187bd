// water_ocean: the environment map (unit 3) and the normal map (unit 0) joined under the sea's colour
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture3 * color + texture0 * color"
 fog:"constant0"
 write:"color depth"
}
