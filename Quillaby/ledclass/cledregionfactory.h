#ifndef CLEDREGIONFACTORY_H
#define CLEDREGIONFACTORY_H

#include <functional>

class CLedProgram;
class CLedRegion;

// Makes an empty region of one kind in a program, with the default rectangle, for the project
// reader to fill from its node.
using CLedRegionMaker = std::function<CLedRegion *(CLedProgram *program)>;

// The region of a kind (LED_Type_Edit), made by the maker installed for that kind; null for a
// number that is no kind or a kind without a maker. The caller appends it to the program.
CLedRegion *createRegion(int kind, CLedProgram *program);

// Installs the maker of a kind; an empty maker removes it. Every region kind's class installs
// its maker here, so the reader needs no knowledge of the kinds; tests install kinds of their own.
void setRegionMaker(int kind, CLedRegionMaker maker);
bool hasRegionMaker(int kind);

#endif // CLEDREGIONFACTORY_H
