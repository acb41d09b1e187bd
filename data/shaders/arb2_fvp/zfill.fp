// zfill: depth only: no texture, no colour written.
def program {
 kind:"fp"
 stage:"pixel"
 combine:"none"
 fog:"none"
 write:"depth"
}
