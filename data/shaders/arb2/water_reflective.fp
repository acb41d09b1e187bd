// water_reflective: the reflection (unit 3) over the ground-laid normal map (unit 0) tinted by constant 0 (the material's parameter vector 0)
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture3 + texture0 * constant0"
 fog:"constant1"
 write:"color depth"
}
