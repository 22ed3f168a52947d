#pragma once
// Registers the scenes of the four timed tasks and the questionnaire.
namespace veska {
void RegisterTaskScenes();
}
