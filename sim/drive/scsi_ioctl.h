/* The private ioctl that carries one SCSI command to an emulated disk.
 * SG_IO cannot cross FUSE (its header points at other buffers and its number
 * encodes no size), so k5sim's preload library turns an SG_IO on an emulated
 * disk into this fixed-size request on the same file, and the FUSE server
 * answers it from the disk's model. C, for the preload library. */
#ifndef K5SIM_SCSI_IOCTL_H
#define K5SIM_SCSI_IOCTL_H

#include <linux/ioctl.h>

#define K5SIM_SCSI_DATA_MAX 8192
#define K5SIM_SCSI_SENSE_MAX 32

enum k5sim_scsi_direction { K5SIM_SCSI_NONE = 0, K5SIM_SCSI_TO_DISK = 1, K5SIM_SCSI_FROM_DISK = 2 };

struct k5sim_scsi {
    unsigned char cdb[16];
    unsigned char cdb_length;
    unsigned char direction;    /* enum k5sim_scsi_direction */
    unsigned char status;       /* out: the SCSI status */
    unsigned char sense_length; /* out: sense bytes written */
    unsigned char sense[K5SIM_SCSI_SENSE_MAX];
    unsigned int transfer_length; /* in: data bytes offered or asked for; out: bytes moved */
    unsigned char data[K5SIM_SCSI_DATA_MAX];
};

#define K5SIM_IOC_SCSI _IOWR('k', 0x5C, struct k5sim_scsi)

#endif
