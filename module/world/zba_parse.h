// The parser of behaviour files: pulls tokens from zba_scan.
#pragma once

// 0 accepted, 1 rejected, 2 parser stack overflow.
int zba_parse();

// Logs text in the parser's form: file, line, text, last token.
void zba_parse_message(const char* text);
