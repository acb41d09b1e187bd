# Writes the map text of the world-run bench (cmake -DOUT=FILE -P this):
# closed three-lane ring roads around the short straight the player's truck
# drives, so that every car the traffic spawns keeps circling within its
# reach and the pool of cars fills.
if(NOT OUT)
  message(FATAL_ERROR "world_run_map.cmake needs -DOUT=FILE")
endif()

set(half_width 2750)
set(overhang 2050)
set(lanes "  right=-1,0,-1,0,0,0,4,1,1,-1,0,0 left=-1,0,-1,0,0,0,4,1,1,-1,0,0\n")

set(nodes "")
set(edges "")
set(node_count 0)
set(edge_count 0)

# bounds_of(VAR lx lz hx hz [y]): the five-axis bounds of the box over x
# lx..hx and z lz..hz, the road's height either way of y (default 0).
function(bounds_of var lx lz hx hz)
  set(y 0)
  if(ARGC GREATER 5)
    set(y ${ARGV5})
  endif()
  math(EXPR ly "${y} - ${overhang}")
  math(EXPR hy "${y} + ${overhang}")
  math(EXPR ls "(${lx} + ${lz}) / 2")
  math(EXPR hs "(${hx} + ${hz}) / 2")
  math(EXPR ld "(${lx} - ${hz}) / 2")
  math(EXPR hd "(${hx} - ${lz}) / 2")
  set(${var} "${lx},${ly},${lz},${ls},${ld},${hx},${hy},${hz},${hs},${hd}" PARENT_SCOPE)
endfunction()

# unit_text(VAR v): v in billionths as a decimal with six places.
function(unit_text var v)
  set(sign "")
  if(v LESS 0)
    set(sign "-")
    math(EXPR v "-(${v})")
  endif()
  math(EXPR v "(${v} + 500) / 1000")
  math(EXPR whole "${v} / 1000000")
  math(EXPR frac "${v} % 1000000")
  string(LENGTH "${frac}" n)
  while(n LESS 6)
    set(frac "0${frac}")
    math(EXPR n "${n} + 1")
  endwhile()
  set(${var} "${sign}${whole}.${frac}" PARENT_SCOPE)
endfunction()

# straight(component n z0 step flags): n edges along x = 0 from z0, each
# step long towards -z.
macro(straight component n z0 step flags)
  set(first_edge ${edge_count})
  foreach(k RANGE 0 ${n})
    math(EXPR z "${z0} - ${k} * ${step}")
    set(links "")
    if(k GREATER 0)
      math(EXPR back "${first_edge} + ${k} - 1")
      string(APPEND links " back=${back}")
    endif()
    if(k LESS ${n})
      math(EXPR fwd "${first_edge} + ${k}")
      string(APPEND links " fwd=${fwd}")
    endif()
    string(APPEND nodes "node pos=0,0,${z} dir=0,0,-1${links}\n")
  endforeach()
  math(EXPR last_edge "${n} - 1")
  foreach(k RANGE 0 ${last_edge})
    math(EXPR a "${node_count} + ${k}")
    math(EXPR b "${a} + 1")
    math(EXPR hz "${z0} - ${k} * ${step} + ${overhang}")
    math(EXPR lz "${z0} - (${k} + 1) * ${step} - ${overhang}")
    bounds_of(box -${half_width} ${lz} ${half_width} ${hz})
    string(APPEND edges "edge road nodes=${a},${b} look=4 material=1 flags=${flags} component=${component} bounds=${box}\n${lanes}")
  endforeach()
  math(EXPR node_count "${node_count} + ${n} + 1")
  math(EXPR edge_count "${edge_count} + ${n}")
endmacro()

# The unit circle in 24 steps, in billionths: cos and sin of 15 degrees,
# turned on step by step from angle 0.
set(ring_steps 24)
set(step_cos 965925826)
set(step_sin 258819045)
set(ring_cos "")
set(ring_sin "")
set(c 1000000000)
set(s 0)
foreach(k RANGE 1 ${ring_steps})
  list(APPEND ring_cos ${c})
  list(APPEND ring_sin ${s})
  math(EXPR c2 "(${c} * ${step_cos} - ${s} * ${step_sin}) / 1000000000")
  math(EXPR s "(${s} * ${step_cos} + ${c} * ${step_sin}) / 1000000000")
  set(c ${c2})
endforeach()

# ring(component radius cx cy cz flags): a closed road of 32 edges round cx,cz
# at height cy,
# its nodes' tangents along the ring (the traffic registers at most 32 edges
# a road).
macro(ring component radius cx cy cz flags)
  set(first_edge ${edge_count})
  math(EXPR last "${ring_steps} - 1")
  foreach(k RANGE 0 ${last})
    list(GET ring_cos ${k} ck)
    list(GET ring_sin ${k} sk)
    math(EXPR x "${cx} + ${radius} * ${ck} / 1000000000")
    math(EXPR z "${cz} + ${radius} * ${sk} / 1000000000")
    unit_text(dx "-${sk}")
    unit_text(dz "${ck}")
    math(EXPR back "${first_edge} + (${k} + ${last}) % ${ring_steps}")
    math(EXPR fwd "${first_edge} + ${k}")
    string(APPEND nodes "node pos=${x},${cy},${z} dir=${dx},0,${dz} back=${back} fwd=${fwd}\n")
    list(APPEND ring_x ${x})
    list(APPEND ring_z ${z})
  endforeach()
  # The road's half width and the curve's bulge past its chord.
  math(EXPR margin "${half_width} + ${radius} / 100 + 100")
  foreach(k RANGE 0 ${last})
    math(EXPR j "(${k} + 1) % ${ring_steps}")
    math(EXPR a "${node_count} + ${k}")
    math(EXPR b "${node_count} + ${j}")
    list(GET ring_x ${k} xa)
    list(GET ring_z ${k} za)
    list(GET ring_x ${j} xb)
    list(GET ring_z ${j} zb)
    if(xa LESS xb)
      math(EXPR lx "${xa} - ${margin}")
      math(EXPR hx "${xb} + ${margin}")
    else()
      math(EXPR lx "${xb} - ${margin}")
      math(EXPR hx "${xa} + ${margin}")
    endif()
    if(za LESS zb)
      math(EXPR lz "${za} - ${margin}")
      math(EXPR hz "${zb} + ${margin}")
    else()
      math(EXPR lz "${zb} - ${margin}")
      math(EXPR hz "${za} + ${margin}")
    endif()
    bounds_of(box ${lx} ${lz} ${hx} ${hz} ${cy})
    string(APPEND edges "edge road nodes=${a},${b} look=4 material=1 flags=${flags} component=${component} bounds=${box}\n${lanes}")
  endforeach()
  set(ring_x "")
  set(ring_z "")
  math(EXPR node_count "${node_count} + ${ring_steps}")
  math(EXPR edge_count "${edge_count} + ${ring_steps}")
endmacro()

# The player's road runs 400 m south from 85 m north of the start, through
# the centre of the rings, without traffic: the truck stands at the start
# while the traffic fills, then drives on slowly, never farther than 120 m
# from the centre. Round it eight ring roads with the city's speed limit,
# each 200 m from the next in space (in the rain the traffic keeps the cars
# it spawns in one lane 200 m apart): on the ground 250 and 450 m across,
# 173 m above and below it 150 and 350 m, 346 m above and below 250 m. 192
# ring edges, so that every edge stays in the segment cache once the camera
# has looked round. The spawning ring (200 to 480 m from the viewer)
# reaches each ring, and none comes as far as 700 m from the truck, where
# the traffic takes its cars away.
set(centre_z -11500)
straight(200000 10 8500 4000 0x400000)
set(component 200001)
foreach(level "0;25000 45000" "17300;15000 35000" "-17300;15000 35000" "34600;25000" "-34600;25000")
  list(GET level 0 height)
  list(GET level 1 radii)
  separate_arguments(radii)
  foreach(radius ${radii})
    ring(${component} ${radius} 0 ${height} ${centre_z} 0x800000)
    math(EXPR component "${component} + 1")
  endforeach()
endforeach()

file(WRITE ${OUT} "# The world-run bench's map, written by bench/world_run_map.cmake.\nstart 0,0,0\n\n${nodes}\n${edges}")
