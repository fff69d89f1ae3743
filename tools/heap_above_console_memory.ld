/* Console memory is mapped at start-up at its fixed low addresses: the scratchpad at 0x1F800000,
   main RAM and the port data from 0x80000000 to 0x80600000. The kernel starts the program's heap
   a random distance (up to 1 GB) past the program's last segment, so with the program at its
   usual low address the heap could lie on the scratchpad. One empty page just past the console
   regions is the program's last segment, so the heap always starts above them. Added to the
   linker's default script. */
SECTIONS
{
  .heap_start 0x80600000 (NOLOAD) : { . += 0x1000; }
}
INSERT AFTER .comment;
