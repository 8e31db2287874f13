    .section .rodata
    .balign 16
    .global torvane_assets_begin
torvane_assets_begin:
    .incbin ASSETS_BIN
    .global torvane_assets_end
torvane_assets_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
