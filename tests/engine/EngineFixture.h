// Shared helpers for the engine tests: an initialised engine at 44100 Hz and
// block rendering through the engine's own output queue.
#pragma once

#include "CVyr7391.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<CVyr7391>();
        mailbox = ParamVyr7391{};
        mailbox.outputChannelCount = 2;
        ASSERT_EQ(engine->Init(&mailbox), 0);
        mailbox.sampleRate = 44100.0f;
        engine->Parametrage(&mailbox, 20);
    }

    void TearDown() override { engine->Fin(); }

    long Code(long code) { return engine->Parametrage(&mailbox, code); }

    long NoteOn(long note, long velocity = 100)
    {
        mailbox.flag = 3;
        mailbox.note = note;
        mailbox.velocity = velocity;
        return Code(0);
    }

    long NoteOff(long note)
    {
        mailbox.flag = 0;
        mailbox.note = note;
        mailbox.velocity = 0;
        return Code(0);
    }

    void TestTone(bool on)
    {
        mailbox.flag = on ? 1 : 0;
        Code(49);
    }

    void Pan(float pan, float levelA = 0.0f, float levelB = 0.0f)
    {
        mailbox.levels[0] = levelA;
        mailbox.levels[1] = levelB;
        mailbox.levels[2] = pan;
        Code(57);
    }

    // Renders whole blocks through the output queue.
    Stereo Render(long blocks)
    {
        Stereo out;
        out.left.resize(static_cast<size_t>(blocks * vyr::kBlockLength));
        out.right.resize(out.left.size());
        long done = 0;
        while (done < static_cast<long>(out.left.size()))
        {
            long count = static_cast<long>(out.left.size()) - done;
            long more = 0;
            engine->SortieEchantillons(out.left.data() + done, out.right.data() + done, &count, &more);
            if (count <= 0)
                break;
            done += count;
        }
        return out;
    }

    // The descriptor of an engine output type for a voice, read without
    // counting a user (the count is given back at once).
    const BufferAudio* Peek(long type, long voice)
    {
        BufferAudio* b = engine->GetAdrOutput(type, voice);
        engine->LibereAdrOutput(type, voice);
        return b;
    }

    std::unique_ptr<CVyr7391> engine;
    ParamVyr7391 mailbox{};
};
