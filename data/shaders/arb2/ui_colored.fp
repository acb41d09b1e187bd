// ui_colored: texture 0 modulated by the vertex colour (white without one).
def program {
 kind:"fp"
 stage:"pixel"
 combine:"texture0 * color"
 fog:"none"
 write:"color depth"
}
