#pragma once
// Every scene the app knows, registered with the scene manager in one place (the app, the
// off-screen verbs, tests and benchmarks all start from here).
namespace veska {
void RegisterAllScenes();
}
