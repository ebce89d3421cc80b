// The script runner with the tests' engine: the same process entry as the real runner.

#include "KesTestScriptEngine.h"
#include "ScriptRunner/KesScriptRunnerListener.h"

int main(int argc, char **argv)
{
    return KesScriptRunnerMain(argc, argv, std::make_shared<KesTestScriptEngine>());
}
