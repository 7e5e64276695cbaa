#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

/** The state blob that hosts, the standalone application and preset files store: JUCE's binary
    XML form of the parameter tree, at most 64 KiB. Plain functions on the tree and the blob; the
    processor hands them its parameter tree and replaces it with what the reader gives back. */
namespace tavro
{
/** What the reader knows of one parameter. */
struct ParameterRule
{
    juce::String id;
    float start, end, interval; // the plain range and its step
    float defaultValue;         // plain
};

/** What a blob is checked against: the root's type and every parameter, in host order. */
struct StateRules
{
    juce::Identifier rootType;
    std::vector<ParameterRule> parameters;
};

/** The rules of a parameter tree's parameters, as the processor has them. */
StateRules stateRulesOf (const juce::AudioProcessorValueTreeState&);

/** Writes a parameter tree as a state blob. The values are written as text that reads back the
    same in every locale. */
void writeStateBlob (juce::ValueTree parameterTree, juce::MemoryBlock& destination);

/** The parameter tree that a blob holds, checked whole before anything is made of it: exactly
    the rules' parameters (or the nine of the earlier form), each once, each value a number inside
    its range and whole where the range steps by 1 or more. Text that could trip JUCE's XML
    parser is refused before it reaches it. A tree of the earlier form comes back with the other
    parameters at their defaults. Nothing for a refused blob. */
std::optional<juce::ValueTree> readStateBlob (const void* data, int sizeInBytes, const StateRules&);
} // namespace tavro
