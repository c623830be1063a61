/* Preloaded into COMMAND by k5sim: an SG_IO on an emulated disk (a file of a
 * FUSE file system) becomes K5SIM_IOC_SCSI on the same descriptor, which the
 * FUSE server answers; every other ioctl goes to the real one unchanged. So
 * a program calls ioctl(SG_IO) as on a real disk and never knows. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/magic.h>
#include <scsi/sg.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>

#include "drive/scsi_ioctl.h"

#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif
#define DRIVER_SENSE 0x08

typedef int (*ioctl_function)(int, unsigned long, ...);

static ioctl_function next;

/* Looked up once, before any thread of the program can call ioctl. */
__attribute__((constructor)) static void find_real_ioctl(void) { next = (ioctl_function)dlsym(RTLD_NEXT, "ioctl"); }

static int real_ioctl(int fd, unsigned long request, void* argument) {
    if (next == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, request, argument);
}

static int on_emulated_disk(int fd) {
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && (unsigned long)fs.f_type == FUSE_SUPER_MAGIC;
}

static int carry_sg_io(int fd, sg_io_hdr_t* io) {
    struct k5sim_scsi request;
    if (io == NULL || io->interface_id != 'S' || io->iovec_count != 0 || io->cmd_len == 0 || io->cmd_len > 16 ||
        io->dxfer_len > K5SIM_SCSI_DATA_MAX || (io->dxfer_len > 0 && io->dxferp == NULL)) {
        errno = EINVAL;
        return -1;
    }
    memset(&request, 0, sizeof request);
    memcpy(request.cdb, io->cmdp, io->cmd_len);
    request.cdb_length = io->cmd_len;
    request.transfer_length = io->dxfer_len;
    if (io->dxfer_len == 0 || io->dxfer_direction == SG_DXFER_NONE) {
        request.direction = K5SIM_SCSI_NONE;
        request.transfer_length = 0;
    } else if (io->dxfer_direction == SG_DXFER_TO_DEV) {
        request.direction = K5SIM_SCSI_TO_DISK;
        memcpy(request.data, io->dxferp, io->dxfer_len);
    } else if (io->dxfer_direction == SG_DXFER_FROM_DEV) {
        request.direction = K5SIM_SCSI_FROM_DISK;
    } else {
        errno = EINVAL;
        return -1;
    }
    const int result = real_ioctl(fd, K5SIM_IOC_SCSI, &request);
    if (result < 0) return result;
    const unsigned moved = request.transfer_length < io->dxfer_len ? request.transfer_length : io->dxfer_len;
    if (request.direction == K5SIM_SCSI_FROM_DISK) memcpy(io->dxferp, request.data, moved);
    io->status = request.status;
    io->masked_status = (unsigned char)((request.status >> 1) & 0x7F);
    io->msg_status = 0;
    io->host_status = 0;
    const unsigned sense = request.sense_length < io->mx_sb_len ? request.sense_length : io->mx_sb_len;
    if (sense > 0 && io->sbp != NULL) memcpy(io->sbp, request.sense, sense);
    io->sb_len_wr = (unsigned char)sense;
    io->driver_status = sense > 0 ? DRIVER_SENSE : 0;
    io->resid = (int)(io->dxfer_len - moved);
    io->duration = 0;
    io->info = request.status != 0 ? SG_INFO_CHECK : SG_INFO_OK;
    return 0;
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == SG_IO && on_emulated_disk(fd)) return carry_sg_io(fd, (sg_io_hdr_t*)argument);
    return real_ioctl(fd, request, argument);
}
