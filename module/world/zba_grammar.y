/* The grammar of behaviour files. The scanner is hand-written (zba_scan). */
%code {
#include <cstring>

#include "base/engine_api.h"
#include "world/zba_info.h"
#include "world/zba_parse.h"
#include "world/zba_scan.h"

// Room for 200 states at first, doubling up to 10000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {
int zba_yylex() {
  const int t = zba_scan();
  // Item times are the only values the parser keeps on its stack.
  if (t == INT) zba_yylval.f = float(zba_token_value.i);
  if (t == FLOAT) zba_yylval.f = zba_token_value.f;
  if (t == STRING) std::memcpy(zba_yylval.text, zba_token_value.str.text, sizeof zba_yylval.text);
  return t;
}
void zba_yyerror(const char* msg) {
  // The generator's own text for a full stack.
  if (std::strcmp(msg, "memory exhausted") == 0) msg = "parser stack overflow";
  zba_parse_message(msg);
}
}  // namespace

// An action that fails ends the parse; it has logged the cause.
#define A(x) \
  if (!(x)) YYABORT
}

%define api.prefix {zba_yy}
%code top {
#define ZBA_YYSTYPE_IS_TRIVIAL 1
}
%code requires {
// A STRING's text or an item time.
struct zba_value_t {
  char text[64];
  float f;
};
}
%define api.value.type {zba_value_t}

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
  : input_header LBRACE meta animations behaviors RBRACE { A(zba_act::input_end()); }
  | input_header LBRACE meta animations behaviors transitions RBRACE { A(zba_act::input_end()); }
  ;

input_header : STRING COLON STRING { A(zba_act::header($1.text, $3.text)); } ;

meta
  : meta_features
  | meta_attributes
  | meta_features meta_attributes
  | meta_attributes meta_features
  ;

meta_features : K_FEATURES LBRACE meta_feature_list RBRACE { A(zba_act::features_end()); } ;
meta_feature_list : meta_feature | meta_feature_list meta_feature ;
meta_feature : STRING LBRACE state_list RBRACE { A(zba_act::feature($1.text)); } ;
state_list : STRING { A(zba_act::state($1.text)); } | state_list STRING { A(zba_act::state($2.text)); } ;

meta_attributes : K_ATTRIBUTES LBRACE meta_attribute_list RBRACE { A(zba_act::attributes_end()); } ;
meta_attribute_list : meta_attribute | meta_attribute_list meta_attribute ;
meta_attribute
  : attribute_header LBRACE RBRACE { A(zba_act::attribute_end()); }
  | attribute_header LBRACE attribute_prop_list RBRACE { A(zba_act::attribute_end()); }
  ;
attribute_header : STRING COLON STRING { A(zba_act::attribute($1.text, $3.text)); } ;
attribute_prop_list : attribute_prop | attribute_prop_list attribute_prop ;
attribute_prop : K_INIT COLON STRING { A(zba_act::attribute_init($3.text)); } ;

animations
  : K_ANIMATIONS LBRACE RBRACE { A(zba_act::animations_end()); }
  | K_ANIMATIONS LBRACE animation_list RBRACE { A(zba_act::animations_end()); }
  ;
animation_list : animation | animation_list animation ;
animation
  : animation_header { zba_act::animation_end(); }
  | animation_header LBRACE animation_prop_list RBRACE { zba_act::animation_end(); }
  ;
animation_header : STRING COLON STRING { A(zba_act::animation($1.text, $3.text)); } ;
animation_prop_list : animation_prop | animation_prop_list animation_prop ;
animation_prop : K_PRIORITY COLON STRING { A(zba_act::animation_priority($3.text)); } ;

behaviors
  : behaviors_open RBRACE { A(zba_act::behaviors_end()); }
  | behaviors_open behavior_list RBRACE { A(zba_act::behaviors_end()); }
  ;
behaviors_open : K_BEHAVIORS LBRACE { zba_act::list_begin(); } ;
behavior_list : behavior | behavior_list behavior ;
behavior
  : behavior_header LBRACE RBRACE { zba_act::behavior_end(); }
  | behavior_header LBRACE channels RBRACE { zba_act::behavior_end(); }
  | behavior_header LBRACE attribute_map channels RBRACE { zba_act::behavior_end(); }
  | behavior_header LBRACE behavior_features channels RBRACE { zba_act::behavior_end(); }
  | behavior_header LBRACE attribute_map behavior_features channels RBRACE { zba_act::behavior_end(); }
  ;
behavior_header : STRING { A(zba_act::behavior($1.text)); } ;

attribute_map
  : K_ATTRIBUTES LBRACE RBRACE { A(zba_act::attribute_map_end()); }
  | K_ATTRIBUTES LBRACE attribute_pair_list RBRACE { A(zba_act::attribute_map_end()); }
  ;
attribute_pair_list : attribute_pair | attribute_pair_list attribute_pair ;
attribute_pair : STRING COLON STRING { A(zba_act::attribute_pair($1.text, $3.text)); } ;

behavior_features
  : K_FEATURES LBRACE RBRACE
  | K_FEATURES LBRACE feature_state_list RBRACE
  ;
feature_state_list : feature_state | feature_state_list feature_state ;
feature_state
  : STRING COLON STRING DOT { A(zba_act::feature_state($1.text, $3.text, nullptr, false)); }
  | STRING COLON STRING ARROW STRING { A(zba_act::feature_state($1.text, $3.text, $5.text, false)); }
  | STRING COLON ARROW STRING { A(zba_act::feature_state($1.text, nullptr, $4.text, true)); }
  ;

channels
  : K_CHANNELS LBRACE RBRACE { A(zba_act::channels_end()); }
  | K_CHANNELS LBRACE channel_list RBRACE { A(zba_act::channels_end()); }
  ;
channel_list : channel | channel_list channel ;
channel
  : channel_header LBRACE RBRACE { A(zba_act::channel_end()); }
  | channel_header LBRACE channel_item_list RBRACE { A(zba_act::channel_end()); }
  | channel_header LBRACE probability_list channel_item_list RBRACE { A(zba_act::channel_end()); }
  ;
channel_header : STRING { A(zba_act::channel($1.text)); } ;
probability_list : probability | probability_list probability ;
probability : K_PROBABILITY COLON STRING { zba_act::probability($3.text); } ;
channel_item_list : channel_item | channel_item_list channel_item ;
channel_item
  : warp_head LBRACE warp_list RBRACE { zba_act::item_end(); }
  | anim_head LBRACE anim_prop_list RBRACE { zba_act::item_end(); }
  | weight_head LBRACE weight_list RBRACE { zba_act::item_end(); }
  | info_head LBRACE info_list RBRACE { zba_act::item_end(); }
  | sound_head LBRACE sound_list RBRACE { zba_act::item_end(); }
  ;
warp_head : time K_WARP { A(zba_act::item(ZBA_ITEM_WARP, $1.f)); } ;
anim_head : time K_ANIM { A(zba_act::item(ZBA_ITEM_ANIM, $1.f)); } ;
weight_head : time K_WEIGHT { A(zba_act::item(ZBA_ITEM_WEIGHT, $1.f)); } ;
info_head : time K_INFO { A(zba_act::item(ZBA_ITEM_INFO, $1.f)); } ;
sound_head : time K_SOUND { A(zba_act::item(ZBA_ITEM_SOUND, $1.f)); } ;
warp_list : warp_prop | warp_list warp_prop ;
warp_prop : K_WARP COLON STRING { A(zba_act::item_prop(ZBA_PROP_VALUE, $3.text)); } ;
weight_list : weight_prop | weight_list weight_prop ;
weight_prop : K_WEIGHT COLON STRING { A(zba_act::item_prop(ZBA_PROP_VALUE, $3.text)); } ;
info_list : info_prop | info_list info_prop ;
info_prop : K_INFO COLON STRING { A(zba_act::item_prop(ZBA_PROP_VALUE, $3.text)); } ;
sound_list : sound_prop | sound_list sound_prop ;
sound_prop : K_SOUND COLON STRING { A(zba_act::item_prop(ZBA_PROP_VALUE, $3.text)); } ;
anim_prop_list : anim_prop | anim_prop_list anim_prop ;
anim_prop : anim_key COLON STRING { A(zba_act::item_prop(int($1.f), $3.text)); } ;
anim_key
  : K_ANIM { $$.f = ZBA_PROP_ANIM; }
  | K_S_WEIGHT { $$.f = ZBA_PROP_S_WEIGHT; }
  | K_E_WEIGHT { $$.f = ZBA_PROP_E_WEIGHT; }
  | K_LENGTH { $$.f = ZBA_PROP_LENGTH; }
  | K_PROPORTIONAL { $$.f = ZBA_PROP_PROPORTIONAL; }
  ;

transitions
  : K_TRANSITIONS LBRACE simple_transitions RBRACE
  | K_TRANSITIONS LBRACE simple_transitions complex_transitions RBRACE
  ;
simple_transitions : simple_open simple_transition_list RBRACE ;
simple_open : K_SIMPLE LBRACE { zba_act::simple_begin(); } ;
simple_transition_list : simple_transition | simple_transition_list simple_transition ;
simple_transition : simple_head LBRACE transition_prop_list RBRACE { zba_act::simple_end(); } ;
simple_head : STRING COLON STRING { A(zba_act::simple($1.text, $3.text)); } ;
transition_prop_list : transition_prop | transition_prop_list transition_prop ;
transition_prop : transition_key COLON STRING { A(zba_act::simple_prop(int($1.f), $3.text)); } ;
transition_key : anim_key | K_SINGLE_FRAME { $$.f = ZBA_PROP_SINGLE_FRAME; } ;
complex_transitions : complex_open behavior_list RBRACE { A(zba_act::complex_end()); } ;
complex_open : K_COMPLEX LBRACE { zba_act::list_begin(); } ;

time
  : INT
  | FLOAT
  | INT COLON INT { $$.f = $1.f * 60.0f + $3.f; }
  | INT COLON FLOAT { $$.f = $1.f * 60.0f + $3.f; }
  ;

%%

int zba_parse() { return zba_yyparse(); }
