/* The grammar of behaviour files. The scanner is hand-written (zba_scan). */
%code {
#include <cstring>

#include "base/engine_api.h"
#include "world/zba_parse.h"
#include "world/zba_scan.h"

// Room for 200 states at first, doubling up to 10000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTYPE_IS_TRIVIAL 1

namespace {
int zba_yylex() {
  const int t = zba_scan();
  // Item times are the only values the parser keeps on its stack.
  if (t == INT) zba_yylval = float(zba_token_value.i);
  if (t == FLOAT) zba_yylval = zba_token_value.f;
  return t;
}
void zba_yyerror(const char* msg) {
  // The generator's own text for a full stack.
  if (std::strcmp(msg, "memory exhausted") == 0) msg = "parser stack overflow";
  zba_parse_message(msg);
}
}  // namespace
}

%define api.prefix {zba_yy}
%define api.value.type {float}

%token STRING 258
%token INT 259
%token FLOAT 260
%token ARROW 261
%token LBRACE 262
%token RBRACE 263
%token DOT 264
%token COLON 265
%token K_ZBA 266 K_ZSM 267 K_ZSA 268 K_ANIMATIONS 269 K_GROUPS 270 K_BEHAVIORS 271
%token K_TRANSITIONS 272 K_ATTRIBUTES 273 K_FEATURES 274 K_CHANNELS 275 K_INIT 276
%token K_PROBABILITY 277 K_PRIORITY 278 K_INFO 279 K_SOUND 280 K_ANIM 281
%token K_PROPORTIONAL 282 K_WEIGHT 283 K_S_WEIGHT 284 K_E_WEIGHT 285 K_WARP 286
%token K_LENGTH 287 K_SIMPLE 288 K_COMPLEX 289 K_SINGLE_FRAME 290

%%

input
  : input_header LBRACE meta animations behaviors RBRACE
  | input_header LBRACE meta animations behaviors transitions RBRACE
  ;

input_header : STRING COLON STRING ;

meta
  : meta_features
  | meta_attributes
  | meta_features meta_attributes
  | meta_attributes meta_features
  ;

meta_features : K_FEATURES LBRACE meta_feature_list RBRACE ;
meta_feature_list : meta_feature | meta_feature_list meta_feature ;
meta_feature : STRING LBRACE state_list RBRACE ;
state_list : STRING | state_list STRING ;

meta_attributes : K_ATTRIBUTES LBRACE meta_attribute_list RBRACE ;
meta_attribute_list : meta_attribute | meta_attribute_list meta_attribute ;
meta_attribute
  : attribute_header LBRACE RBRACE
  | attribute_header LBRACE attribute_prop_list RBRACE
  ;
attribute_header : STRING COLON STRING ;
attribute_prop_list : attribute_prop | attribute_prop_list attribute_prop ;
attribute_prop : K_INIT COLON STRING ;

animations
  : K_ANIMATIONS LBRACE RBRACE
  | K_ANIMATIONS LBRACE animation_list RBRACE
  ;
animation_list : animation | animation_list animation ;
animation
  : animation_header
  | animation_header LBRACE animation_prop_list RBRACE
  ;
animation_header : STRING COLON STRING ;
animation_prop_list : animation_prop | animation_prop_list animation_prop ;
animation_prop : K_PRIORITY COLON STRING ;

behaviors
  : K_BEHAVIORS LBRACE RBRACE
  | K_BEHAVIORS LBRACE behavior_list RBRACE
  ;
behavior_list : behavior | behavior_list behavior ;
behavior
  : behavior_header LBRACE RBRACE
  | behavior_header LBRACE channels RBRACE
  | behavior_header LBRACE attribute_map channels RBRACE
  | behavior_header LBRACE behavior_features channels RBRACE
  | behavior_header LBRACE attribute_map behavior_features channels RBRACE
  ;
behavior_header : STRING ;

attribute_map
  : K_ATTRIBUTES LBRACE RBRACE
  | K_ATTRIBUTES LBRACE attribute_pair_list RBRACE
  ;
attribute_pair_list : attribute_pair | attribute_pair_list attribute_pair ;
attribute_pair : STRING COLON STRING ;

behavior_features
  : K_FEATURES LBRACE RBRACE
  | K_FEATURES LBRACE feature_state_list RBRACE
  ;
feature_state_list : feature_state | feature_state_list feature_state ;
feature_state
  : STRING COLON STRING DOT
  | STRING COLON STRING ARROW STRING
  | STRING COLON ARROW STRING
  ;

channels
  : K_CHANNELS LBRACE RBRACE
  | K_CHANNELS LBRACE channel_list RBRACE
  ;
channel_list : channel | channel_list channel ;
channel
  : channel_header LBRACE RBRACE
  | channel_header LBRACE channel_item_list RBRACE
  | channel_header LBRACE probability_list channel_item_list RBRACE
  ;
channel_header : STRING ;
probability_list : probability | probability_list probability ;
probability : K_PROBABILITY COLON STRING ;
channel_item_list : channel_item | channel_item_list channel_item ;
channel_item
  : time K_WARP LBRACE warp_list RBRACE
  | time K_ANIM LBRACE anim_prop_list RBRACE
  | time K_WEIGHT LBRACE weight_list RBRACE
  | time K_INFO LBRACE info_list RBRACE
  | time K_SOUND LBRACE sound_list RBRACE
  ;
warp_list : warp_prop | warp_list warp_prop ;
warp_prop : K_WARP COLON STRING ;
weight_list : weight_prop | weight_list weight_prop ;
weight_prop : K_WEIGHT COLON STRING ;
info_list : info_prop | info_list info_prop ;
info_prop : K_INFO COLON STRING ;
sound_list : sound_prop | sound_list sound_prop ;
sound_prop : K_SOUND COLON STRING ;
anim_prop_list : anim_prop | anim_prop_list anim_prop ;
anim_prop : anim_key COLON STRING ;
anim_key : K_ANIM | K_S_WEIGHT | K_E_WEIGHT | K_LENGTH | K_PROPORTIONAL ;

transitions
  : K_TRANSITIONS LBRACE simple_transitions RBRACE
  | K_TRANSITIONS LBRACE simple_transitions complex_transitions RBRACE
  ;
simple_transitions : K_SIMPLE LBRACE simple_transition_list RBRACE ;
simple_transition_list : simple_transition | simple_transition_list simple_transition ;
simple_transition : STRING COLON STRING LBRACE transition_prop_list RBRACE ;
transition_prop_list : transition_prop | transition_prop_list transition_prop ;
transition_prop : transition_key COLON STRING ;
transition_key : K_ANIM | K_S_WEIGHT | K_E_WEIGHT | K_LENGTH | K_PROPORTIONAL | K_SINGLE_FRAME ;
complex_transitions : K_COMPLEX LBRACE behavior_list RBRACE ;

time
  : INT
  | FLOAT
  | INT COLON INT { $$ = $1 * 60.0f + $3; }
  | INT COLON FLOAT { $$ = $1 * 60.0f + $3; }
  ;

%%

int zba_parse() { return zba_yyparse(); }
