// The one-time import of the old MIDI controller file into a controller-map
// configuration. Runs in the constructor, on the host's thread that creates
// the instance.
#include "Vyr7391v.h"

#include "CCPFileIO.h"
#include "OldControlFile.h"
#include "PatchText.h"

int CVyr7391v::ReadModularControlMidi()
{
    return OldControlFile::importOnce(sPluginSpecific, fControlManager.client, [](char* keyword, long* index) {
        return vyr::patchKeywordType(keyword, *index);
    });
}

CCPFileIO* CVyr7391v::OuvrirFichierControlMidiLecture()
{
    return OldControlFile::openForReading(sPluginSpecific);
}
