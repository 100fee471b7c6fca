// The MAT structs of the event tables: a field per column and a column per event.
#pragma once

#include <string>

#include "mat/MatVar.h"
#include "model/EventTables.h"

// The struct of a table: "value", "time", "fseek", then the table's own columns in the order of
// its Columns, the texts decoded for a source that declares codepage (AddFixedRows). Null when it
// cannot be made. Callers make structs only for tables with rows.
MatVarPtr MakeEventStruct(const EventTable& table, const std::string& structName,
                          Characters::Codepage codepage = Characters::Codepage::Undeclared);
MatVarPtr MakeEventStruct(const TransitionTable& table, const std::string& structName = "Transitions",
                          Characters::Codepage codepage = Characters::Codepage::Undeclared);
MatVarPtr MakeEventStruct(const DisplayableTable& table, const std::string& structName = "Displayables",
                          Characters::Codepage codepage = Characters::Codepage::Undeclared);
MatVarPtr MakeEventStruct(const SequenceTable& table, const std::string& structName = "Sequences",
                          Characters::Codepage codepage = Characters::Codepage::Undeclared);
MatVarPtr MakeEventStruct(const FixationSaccadeTable& table, const std::string& structName,
                          Characters::Codepage codepage = Characters::Codepage::Undeclared);

// Appends to events the struct of every family that holds an event: "AcqPhases", "RecordSteps",
// "Sequences", "Displayables", "Frames", "Transitions", "FixationSaccadesLeft",
// "FixationSaccadesRight", "BlinksLeft", "BlinksRight", "EventStims", "Segments", "Triggers",
// "AllEvents", in this order; their texts decoded for a source that declares codepage.
void AddEventFamilies(const EventFamilies& families, MatVarList& events, Characters::Codepage codepage);
