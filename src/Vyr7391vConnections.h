// Patch connections: which engine output feeds each engine input while its
// jack holds the normalled value -1.
#pragma once

/// Normalled source of every engine input 0..76, -1 where there is none.
extern const long sTableDefautConnection[77];
