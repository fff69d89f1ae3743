/* With ThreadSanitizer: its runtime's own static data after ours, so that ours stays within the
   16 MB that 24-bit packet links reach. Added to the linker's default script. */
SECTIONS
{
  .bss.sanitizer (NOLOAD) : { *libclang_rt.tsan*.a:*(.bss .bss.* COMMON) }
}
INSERT AFTER .bss;
