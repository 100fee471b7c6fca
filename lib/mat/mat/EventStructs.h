// The MAT structs of the event tables: a field per column and a column per event.
#pragma once

#include <string>

#include "mat/MatVar.h"
#include "model/EventTables.h"

// The struct of a table: "value", "time", "fseek", then the table's own columns in the order of
// its Columns. Null when it cannot be made. Callers make structs only for tables with rows.
MatVarPtr MakeEventStruct(const EventTable& table, const std::string& structName);
MatVarPtr MakeEventStruct(const TransitionTable& table, const std::string& structName = "Transitions");
MatVarPtr MakeEventStruct(const DisplayableTable& table, const std::string& structName = "Displayables");
MatVarPtr MakeEventStruct(const SequenceTable& table, const std::string& structName = "Sequences");
MatVarPtr MakeEventStruct(const FixationSaccadeTable& table, const std::string& structName);

// Appends to events the struct of every family that holds an event: "AcqPhases", "RecordSteps",
// "Sequences", "Displayables", "Frames", "Transitions", "FixationSaccadesLeft",
// "FixationSaccadesRight", "BlinksLeft", "BlinksRight", "EventStims", "Segments", "Triggers",
// "AllEvents", in this order.
void AddEventFamilies(const EventFamilies& families, MatVarList& events);
