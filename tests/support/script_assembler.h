// Event scripts for tests: a readable listing assembled into the stored event list of a level.
//
// The listing, one statement of the listing per line ('#' starts a comment):
//   event <id>                      a new event record (negative ids are sequenced)
//   vars <v0> <v1> <v2> <v3> <v4>   its five variables
//   step <k>                        its stored step
//   ref <name> <type> [unit=<u>] [id=<n>] [intro=<n>] ["<text>"]
//                                   a reference: type instance, name, event, section, unit, signals
//                                   or group; the text is a name set's name or a group's name;
//                                   unit=? is any unit
//   pair                            a new condition/action pair
//   if <code>                       the pair's condition
//   do <code>                       the pair's action
// Code is postfix, tokens separated by blanks:
//   @<name>   push a reference (ref(<n>) pushes index n)   <number>   push a number
//   .<code>   apply an attribute code; .<code>(<a>,<b>...) with its argument words
//   = == != > >= < <= + - * / % & ++ --   ;  (end of statement)
//   game  player  matches(<row>)  finish  word(<n>) (a raw code word)
// Every script ends with the end-of-code word.
//
// Example:
//   event 1
//   ref lever instance unit=1 intro=2
//   pair
//   if @lever.43 0 != ;
//   do game.49(30) ; @gate.44(100,30) ;
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AssembledEvents {
    std::vector<uint8_t> bytes; // the list and everything it points at; offsets count from `base`
    uint32_t listOffset = 0;    // where the list starts in bytes
};

// base: where bytes will start in the level block. Throws std::runtime_error on a bad listing.
AssembledEvents ScriptAssembler_Build(const std::string& listing, uint32_t base);
