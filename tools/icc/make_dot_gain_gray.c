/* Writes the Gray output profile "20 Dot Gain": a gray press whose dots
 * print 20 % larger at 50 % tone, the parabola t + 4 * 0.2 * t * (1 - t) of
 * the tone t, over a paper white of Y 1 and a solid black of Y 0.0275
 * (L* 15). Used as the program's local Gray profile.
 *
 *   make_dot_gain_gray OUT.icc
 */
#include <lcms2.h>
#include <stdio.h>

#define SAMPLES 1024
#define GAIN_AT_HALF 0.20
#define BLACK_Y 0.0275

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT.icc\n", argv[0]);
        return 2;
    }
    cmsFloat32Number table[SAMPLES];
    for (int i = 0; i < SAMPLES; ++i) {
        /* Device gray 1 is paper; the tone is the ink coverage. */
        double gray = (double)i / (SAMPLES - 1);
        double tone = 1.0 - gray;
        double printed = tone + 4.0 * GAIN_AT_HALF * tone * (1.0 - tone);
        table[i] = (cmsFloat32Number)(BLACK_Y + (1.0 - BLACK_Y) * (1.0 - printed));
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(NULL, SAMPLES, table);
    if (!curve)
        return 1;
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    if (!profile)
        return 1;
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetProfileVersion(profile, 2.1);
    cmsMLU* text = cmsMLUalloc(NULL, 1);
    cmsMLUsetASCII(text, "en", "US", "Dot Gain 20%");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUsetASCII(text, "en", "US", "No copyright, use freely");
    cmsWriteTag(profile, cmsSigCopyrightTag, text);
    cmsMLUfree(text);
    cmsMD5computeID(profile);
    int ok = cmsSaveProfileToFile(profile, argv[1]);
    cmsCloseProfile(profile);
    return ok ? 0 : 1;
}
