#pragma once

// Connects the script API's runner client (KesScriptRunnerClient) to the program's one client of the
// script runner process, KesScriptRunnerConnection. Called at start-up by the application delegate and
// by the command-line harness.

void KesInstallScriptRunnerClient();
