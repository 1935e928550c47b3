-- | Haskell port: the Prelude's sum of the list of shuffled values.
import PortWorkload

main :: IO ()
main = seedArgument >>= printLine . sum . shuffledValues
