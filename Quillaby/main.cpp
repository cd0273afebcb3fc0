#include "appmain.h"
#include "cledscreen.h"

// The program's parts are wired here as their libraries join the build; appMain runs start-up and
// shutdown in their fixed order around them.
int main(int argc, char *argv[])
{
    CAppParts parts;
    parts.freeScreenList = []() {
        if (gScreenList) {
            gScreenList->clear();
            delete gScreenList;
            gScreenList = nullptr;
        }
    };
    return appMain(argc, argv, parts);
}
