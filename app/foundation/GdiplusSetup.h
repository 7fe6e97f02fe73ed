#pragma once

// Kept by every drawing unit for the life of the program. Qt needs no global start-up (and must not
// be started from static initialisers), so the guard only counts its live instances.
class TGdiplusSetup {
public:
    TGdiplusSetup();
    ~TGdiplusSetup();
    TGdiplusSetup(const TGdiplusSetup&) = delete;
    TGdiplusSetup& operator=(const TGdiplusSetup&) = delete;

    static int InstanceCount();
};
