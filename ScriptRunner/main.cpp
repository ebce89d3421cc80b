// The script runner: started by the application with one end of a socket pair as descriptor 3; runs
// the application's scripts so that one that hangs or crashes takes only this process down.

#include "ScriptRunner/KesScriptEngine.h"
#include "ScriptRunner/KesScriptRunnerListener.h"

int main(int argc, char **argv)
{
    return KesScriptRunnerMain(argc, argv, KesScriptEngine::platformEngine());
}
