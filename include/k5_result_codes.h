/* Result codes of both K5 libraries: 0 for success, a negative code for
 * each failure. A key's own nonzero status word is passed through as it is,
 * so a caller may also see values outside this list. */
#ifndef K5_RESULT_CODES_H
#define K5_RESULT_CODES_H

enum K5Result {
    ErrNone = 0,
    ErrNoDevice = -1,
    ErrArgument = -20,
    ErrGenKeyPair = -21,
    ErrSM2Failed = -22,
    ErrPinRefused = -24,
    ErrFileWrite = -42,
    ErrStringRange = -47,
    ErrSM2Status = -50,
    ErrUDisk = -51,
    ErrNameTooLong = -79,
    ErrAddressRange = -81,
    ErrWriteRefused = -82,
    ErrReadRefused = -83,
    ErrLengthRange = -87,
    ErrOpen = -92,
    ErrSend = -93,
    ErrReceive = -94,
    ErrBufferGet = -198,
    ErrBufferSet = -199,
    ErrVersionArgument = -230,
    ErrFileOpen = -8017,
    ErrKeyTooLong = -8025,
    ErrFileRead = -8026,
    ErrOutputFile = -8046,

    /* software SM2 module of the Java bridge */
    ErrSM2Hex = -101,
    ErrSM2KeyGroup = -102,
    ErrSM2PointMul = -103,
    ErrSM2CheckKey = -104,
    ErrSM2Sign = -105,
    ErrSM2Verify = -106,
    ErrSM2Alloc = -107,
    ErrSM2Group = -108,
    ErrSM2Point = -109,
    ErrSM2Curve = -110,
    ErrSM2Generator = -111,
    ErrSM2Affine = -112,
    ErrSM2GeneratorY = -113,
    ErrSM2Degree = -114,
    ErrSM2Order = -115,
    ErrSM2Precompute = -116,
    ErrSM2OrderCheck = -117,
    ErrSM2GenKey = -120,
    ErrSM2Digest = -122
};

#endif
