// glass: the reflection of texture 0 and the specular light (the pass adds or blends them).
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 + specular"
 fog:"constant1"
 write:"color"
}
