package com.vantoria;

/** The library's result codes that the tests expect, as get_LastError gives them. */
final class ResultCodes {
    static final long ERR_ARGUMENT = -20;
    static final long ERR_STRING_RANGE = -47;
    static final long ERR_SM2_STATUS = -50;
    static final long ERR_UDISK = -51;
    static final long ERR_ADDRESS_RANGE = -81;
    static final long ERR_WRITE_REFUSED = -82;
    static final long ERR_READ_REFUSED = -83;
    static final long ERR_OPEN = -92;
    static final long ERR_BUFFER_GET = -198;
    static final long ERR_BUFFER_SET = -199;

    private ResultCodes() {}
}
