#pragma once
// The scene compiler: reads one source file in a single pass and appends to
// the program's symbols, types, data memory and code as it goes. Errors are
// raised as ParseException ("message detail (file col:line)\n<context>");
// lexical errors pass through as ZeltException.
class CLEX;
class CProgram;

// The lexer must have read the file's first token (CLEX::open does so).
void parseFile(CLEX* lex, CProgram* program);
