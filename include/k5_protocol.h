/* The K5 key's wire protocol: report framing and command codes.
 * One definition for every side that speaks it (both libraries and the
 * emulated key), so a code cannot drift between them. */
#ifndef K5_PROTOCOL_H
#define K5_PROTOCOL_H

enum {
    ReportIdRequest = 2, /* feature report that carries a request */
    ReportIdAnswer = 1,  /* feature report that carries the answer */
    ReportSize = 257,    /* report id plus 256 bytes */
    PieceLength = 252    /* report length less 5 bytes */
};

enum {
    K5VendorId = 0x3689,
    K5ProductId = 0x8762,
    K5BridgeProductId = 0x2020,
    K5BridgeVendorId = 0x2020
};

enum K5Command {
    CmdGetVersion = 0x01,
    CmdGetID = 0x02,
    CmdRegisterWrite = 0x03,
    CmdRegisterWrite2 = 0x04,
    CmdGetVersionEx = 0x05,
    CmdWriteCalArea = 0x06,
    CmdSetID = 0x07,
    CmdCal = 0x08,
    CmdSetCalKey = 0x09,
    CmdRegisterWriteNew = 0x0A,
    CmdRegisterWrite2New = 0x0B,
    CmdCalNew = 0x0C,
    CmdSetCalKeyNew = 0x0D,
    CmdGetProduceDate = 0x0F,
    CmdReadByte = 0x10,
    CmdWriteByte = 0x11,
    CmdReadBlock = 0x12,
    CmdWriteBlock = 0x13,
    CmdReset = 0x20,
    CmdSetSM2KeyPair = 0x32,
    CmdGetSM2PubKey = 0x33,
    CmdSM2Enc = 0x34,
    CmdSM2Dec = 0x35,
    CmdSetPin = 0x36,
    CmdGenKeyPair = 0x37,
    CmdSetDisableFlag = 0x40,
    CmdGetDisableFlag = 0x41,
    CmdSign = 0x51,
    CmdVerify = 0x52,
    CmdGetChipID = 0x53,
    CmdSign2 = 0x54,
    CmdSetHidOnly = 0x55,
    CmdSetUReadOnly = 0x56,
    CmdGetKeyCode = 0x7D,
    CmdDownLoadData = 0x80,
    CmdStartDownLoad = 0x81,
    CmdRunFun = 0x82,
    CmdSetVar = 0x84,
    CmdGetVar = 0x85,
    CmdSetDownLoadKey = 0x86,
    CmdOpenKey = 0x87,
    CmdCloseKey = 0x88,
    CmdContinueRun = 0x89,
    CmdGetApiParam = 0x8A,
    CmdSetApiParam = 0x8B,
    CmdGetFunctionVersion = 0x8C,
    CmdWriteEprom = 0x8D,
    CmdReadEprom = 0x8E,
    CmdSetEpromPassword = 0x8F,
    CmdSetDownLoadSize = 0x97,
    CmdGetDyDataSize = 0x9E,
    CmdGetDyData = 0x9F,
    CmdSetDyData = 0xA0,
    CmdClearDyData = 0xA1
};

#endif
