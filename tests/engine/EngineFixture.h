#pragma once
// Shared by the engine core tests: the runtime is global, so every test starts and ends with a
// reset scene and clock, an empty journal, and a capture of the engine log.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hk::test
{
// What Recorders saw, as "<object name>.<callback>".
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::Runtime::Reset();
        Journal().clear();
    }
    void TearDown() override { engine::Runtime::Reset(); }

    static void Frames(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            engine::Runtime::Tick(dt);
    }

    // The journal since the last call, then cleared.
    static std::vector<std::string> TakeJournal()
    {
        std::vector<std::string> out;
        out.swap(Journal());
        return out;
    }

    LogCapture log;
};

// Journals every life-cycle callback.
class Recorder : public engine::Behaviour
{
public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnGUI() override { Note("OnGUI"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationQuit() override { Note("OnApplicationQuit"); }

protected:
    void Note(const char* what) { Journal().push_back(name() + "." + what); }
};
} // namespace hk::test
