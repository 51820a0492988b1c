# Starts Brimo Posto at this user's logon, as the tray program it is: a value "BrimoPosto"
# under the user's Run key. Started this way (no supervisor) the program restarts itself
# after an update.
# Usage: powershell -ExecutionPolicy Bypass -File iniciar-com-windows.ps1 [-Programa C:\BrimoPosto\BrimoPosto.exe] [-Pasta C:\Posto] [-Remover]
param(
    [string]$Programa = (Join-Path $PSScriptRoot 'BrimoPosto.exe'),
    [string]$Pasta = '',
    [switch]$Remover
)
$ErrorActionPreference = 'Stop'
$chave = 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Run'

if ($Remover) {
    Remove-ItemProperty -Path $chave -Name 'BrimoPosto' -ErrorAction SilentlyContinue
    Write-Host 'Brimo Posto nao inicia mais com o Windows.'
    exit 0
}
if (-not (Test-Path -LiteralPath $Programa -PathType Leaf)) {
    Write-Host "Programa nao encontrado: $Programa (informe -Programa)"
    exit 1
}
$comando = '"' + (Resolve-Path -LiteralPath $Programa).Path + '"'
if ($Pasta -ne '') {
    if (-not (Test-Path -LiteralPath $Pasta -PathType Container)) {
        Write-Host "Pasta do posto nao encontrada: $Pasta"
        exit 1
    }
    # A backslash before the closing quote would escape it on the command line.
    $caminho = (Resolve-Path -LiteralPath $Pasta).Path
    if ($caminho.EndsWith('\')) { $caminho += '.' }
    $comando += ' --pasta "' + $caminho + '"'
}
Set-ItemProperty -Path $chave -Name 'BrimoPosto' -Value $comando
Write-Host "Brimo Posto inicia com o Windows (ao entrar este usuario): $comando"
