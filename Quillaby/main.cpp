#include "appmain.h"

// The program's parts are wired here as their libraries join the build; appMain runs start-up and
// shutdown in their fixed order around them.
int main(int argc, char *argv[])
{
    CAppParts parts;
    return appMain(argc, argv, parts);
}
